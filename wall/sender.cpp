// The sender a post is signed with, from the caller's answer to the identification question.
#include "door/doorkit.h"
#include "kit/text_field.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

void choose_sender(char ident, char (&fromIn)[FROM_SIZE]) {
    post_ident = ident;  // how the post is signed, for its history
    // The caller's names are read only inside their fields.
    if (ident == '2')
        kit::copy_to_field(fromIn, field_text(od_control.user_name, sizeof od_control.user_name));
    else if (ident == '3')
        kit::copy_to_field(fromIn, field_text(od_control.user_handle, sizeof od_control.user_handle));
    else
        kit::copy_to_field(fromIn, "ANONYMOUS");
}
