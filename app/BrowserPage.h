#pragma once
// Opening a web page of the program's help in the user's browser.
#include <string>

// Opens the address in the browser; when no browser could open it, a message
// says so and shows the address, to be opened by hand.
void OpenPageInBrowser(const std::string &address);
