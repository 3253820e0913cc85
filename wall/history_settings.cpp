// The history's and the posting limits' settings in force: HistoryKeep, HistoryDays,
// HistoryNames, PostInterval, PostsPerDay and SysopLevel.
#include "wall/history_settings.h"

// Holds the one set of history and posting-limit values and fills it from keywords.
// history_keyword picks the setting and hands the text to read_number or read_yes_no, which store
// a result only when the whole text is valid. A known keyword therefore returns true even when its
// value was refused.
HistorySettings history_settings;
