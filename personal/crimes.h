// Skills and crimes against other players' boards, and the inspection of
// the board ranked above.
// A burglary whose victim can no longer be read right before the take
// (the file unusable) takes nothing and writes nothing.
#pragma once

void use_skill();
void shoplift();
void robbank();
void hack();
void hacking();
void burgle();
void inspect();
