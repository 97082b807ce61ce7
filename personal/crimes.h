// Skills and crimes against other players' boards, and the inspection of
// the board ranked above.
#pragma once

void use_skill();
void shoplift();
void robbank();
void hack();
void hacking();
void burgle();
void inspect();
