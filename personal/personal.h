// The personal menu: school, tutors, the hacker, bribes, insurance and the
// board's security.
// A choice the caller cannot afford is refused on screen and changes
// nothing; nothing here touches a file but the caller's own record.
#pragma once

void personal();
void buy_insurance();
void learn();
void school();
void takeclass(int classnum);
void hardknocks();
void hire_tutor();
void visit_hacker();
void bribe();
void security_menu();
void buy_security();
void buy_alarm();
