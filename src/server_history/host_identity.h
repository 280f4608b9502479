#pragma once

#include <string>

// Who sends, for the server's table of reads: the computer's name and the
// user's login, as the system gives them; "?" when it gives none.
std::string ComputerName();
std::string UserName();
