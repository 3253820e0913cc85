// The posting limits applied to this session's caller: their recent posts read from the
// history beside the wall, over every node, and the refusal put in words.
#pragma once

#include <cstdint>

#include "store/logfile.h"
#include "history/post_limit.h"

// This session's caller as the limits know them (the drop file's user number, name, level).
postlimit::Caller session_caller();

// The local day holding now, and a time as the caller is told it.
postlimit::Day local_day(std::int64_t now);
postlimit::When when_of(std::int64_t next, std::int64_t now);

// The verdict for the caller at now over the history open in log (read back as far as the
// limits look); one that cannot be read holds no posts.
postlimit::Verdict check_posting(store::LogFile& log, const postlimit::Caller& who, std::int64_t now);

// The refusal's two lines for a verdict, with the time it gives.
struct Refusal {
    char why[postlimit::TEXT_MAX + 1] = {};
    char again[postlimit::TEXT_MAX + 1] = {};
};
Refusal refusal_of(const postlimit::Verdict& v, std::int64_t now);

// Whether this session's caller must wait before posting, from the wall's history read as it
// stands (no lock: the save checks again under it); true with the refusal's lines when so.
bool posting_refused(Refusal& refusal);
