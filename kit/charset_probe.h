// Asking a terminal whether it reads UTF-8: where its cursor is, then é in UTF-8 (two bytes,
// which a terminal of the PC set shows as two glyphs), then where the cursor is again. One
// column between the two reports is a UTF-8 terminal; two, or no report, the PC set.
#pragma once

namespace kit {

class CharsetProbe {
public:
    // What is sent to the terminal, from the start of a line: the question, and a carriage
    // return, so that the text written next covers what the question drew.
    static constexpr char QUESTION[] = "\x1b[6n\xC3\xA9\x1b[6n\r";

    // The terminal's bytes as they arrive, with whatever else comes (the caller's keys, a RIP
    // answer) between its reports.
    void feed(unsigned char byte);
    // Both reports came, on one row, one column apart.
    bool utf8() const;

private:
    struct Report {
        int row = 0, col = 0;
    };
    Report report_[2];
    int reports_ = 0;
    int state_ = 0;  // 0 outside a report, 1 after ESC, 2 in the numbers after ESC [
    int number_[2] = {0, 0};
    int count_ = 0;  // numbers begun
};

}  // namespace kit
