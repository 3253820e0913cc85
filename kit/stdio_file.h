// An owned C stdio stream: closed when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

namespace kit {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace kit
