// The posting limits' refusal as the caller sees it.
#pragma once

#include "wall/post_check.h"

void show_posting_refusal(const Refusal& refusal);
