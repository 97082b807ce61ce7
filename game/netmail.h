// Command N: the netmail menu (read, reply, delete, write), and the
// league's standings as one of its entries when a league is set.
// Nothing here fails: a refusal (no such player, a full mailbox, the store
// out of order) is told to the caller and nothing is spent.
#pragma once

void netmail_menu();
