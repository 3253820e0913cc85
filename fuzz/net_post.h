// What must hold for every post the network gives the wall, whatever the message held: its
// fields ended inside their sizes, no control byte in them, every stored code the wall reads of
// a colour 1 to 15, and its lines drawn for a caller giving nothing but the door's own codes.
#pragma once

#include "ftn/wall_echo.h"

namespace fuzz {

void check_net_post(const ftn::NetPost& post, unsigned char terminal_byte);

}  // namespace fuzz
