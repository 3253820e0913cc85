// Characters of other sets into the PC set (code page 437), the set the wall holds: the PC
// set's own byte, a close letter, or a mark; and the DOS code pages other boards write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftn {

// What stands for a character the PC set has no close letter for.
constexpr char PC_MARK = '?';

// Appends the PC set's form of the Unicode character u (not a control): its byte, else close
// letters (one to four), else PC_MARK.
void append_pc(char32_t u, std::string& out);

// PC-set text in UTF-8, cut to at most most bytes at a character's end; bytes below 128 pass.
std::string utf8_from_pc(std::string_view pc, std::size_t most = std::string::npos);

enum class CodePage { cp850, cp865, cp866 };
// The Unicode character of byte c in page.
char32_t code_page_char(CodePage page, unsigned char c);

}  // namespace ftn
