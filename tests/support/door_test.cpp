// Unit-test support: DoorTest, the session fixture on the recorded line.
#include "tests/support/door_test.h"

#include "echo/session.h"
#include "kit/line.h"

// The wall with its additions hooked in, as the door's main starts it.
void DoorTest::SetUp() {
    echo::install();
    line = recorded_session_begin();
}

void DoorTest::TearDown() {
    recorded_session_end();
    line = nullptr;
}

void DoorTest::type_by_hand(const std::string& keys) {
    std::size_t from = 0;
    for (std::size_t esc = keys.find('\x1b'); esc != std::string::npos; esc = keys.find('\x1b', esc + 1)) {
        // ESC [ and ESC O begin a cursor or function key's sequence, which the terminal sends whole.
        if (esc + 1 < keys.size() && (keys[esc + 1] == '[' || keys[esc + 1] == 'O')) continue;
        const std::string chunk = keys.substr(from, esc + 1 - from);
        if (from == 0 && line->typed_later.empty()) line->incoming += chunk;
        else line->typed_later.push_back(chunk);
        from = esc + 1;
    }
    if (from == 0 && line->typed_later.empty()) line->incoming += keys;
    else if (from < keys.size()) line->typed_later.push_back(keys.substr(from));
}

std::string DoorTest::take_sent() {
    kit::tx_flush();
    std::string out;
    out.swap(line->sent);
    return out;
}
