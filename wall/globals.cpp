// The wall's globals: the in-memory record and the settings and positions the views share.
#include "wall/additions.h"
#include "wall/quipwall.h"

fileStruct* fileptr = nullptr;
std::int16_t maxMsgNum = 0;
std::int16_t no_post = 0;
int recNum = 0;
int row = 0;
int screen_top = 0;
char add = 0;
char post_ident = 0;
od_window* color_menu = nullptr;

WallAdditions wall_additions;
