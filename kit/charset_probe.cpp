// The character set probe's answers: cursor position reports (ESC [ row ; column R) picked out
// of whatever the terminal sends.
#include "kit/charset_probe.h"

namespace kit {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr int NUMBER_CAP = 999;  // rows and columns beyond any screen

}  // namespace

void CharsetProbe::feed(unsigned char b) {
    if (reports_ == 2) return;
    if (b == ESC) {
        state_ = 1;
        return;
    }
    if (state_ == 1) {
        state_ = b == '[' ? 2 : 0;
        number_[0] = number_[1] = 0;
        count_ = 0;
        return;
    }
    if (state_ != 2) return;
    if (b >= '0' && b <= '9') {
        if (count_ == 0) count_ = 1;
        int& n = number_[count_ - 1];
        if (n < NUMBER_CAP) n = n * 10 + (b - '0');
        return;
    }
    if (b == ';' && count_ < 2) {
        count_ = 2;
        return;
    }
    state_ = 0;
    if (b == 'R' && count_ == 2 && number_[0] > 0 && number_[1] > 0)
        report_[reports_++] = {number_[0], number_[1]};
}

bool CharsetProbe::utf8() const {
    return reports_ == 2 && report_[1].row == report_[0].row && report_[1].col == report_[0].col + 1;
}

}  // namespace kit
