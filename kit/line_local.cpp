// The line of a local session: the sysop is the caller, so there is nothing to send or read.
#include "kit/line_kinds.h"

namespace kit {

namespace {
class LocalLine : public Line {
public:
    ReadResult read(unsigned char*, std::size_t, std::size_t& n) override {
        n = 0;
        return ReadResult::nothing;
    }
    bool write(const unsigned char*, std::size_t) override { return true; }
    bool carrier() override { return true; }
    void hangup() override {}
    int input_fd() const override { return -1; }
};
}  // namespace

std::unique_ptr<Line> make_local_line() { return std::make_unique<LocalLine>(); }

}  // namespace kit
