#pragma once
// The copies a closing window left unfinished, kept in a file of their own for the next start:
// each order's paths and the servers it reaches (protocol, host, port, user), never a password.
// At the next start they are offered again, their logins made from the regions' connections or
// the profiles that reach the same accounts.

#include "core/transfer/CopyQueue.h"

#include <string>
#include <vector>

/// Writes orders to file (owner-only, whole or not at all); an empty list removes the file.
/// False when it could not be written.
bool KeepCopies(const std::vector<CopyOrder>& orders, const std::string& file);

/// The orders file holds, their logins without passwords or questions; none when it is
/// missing or unreadable. The file is removed: what it held is offered once.
std::vector<CopyOrder> TakeKeptCopies(const std::string& file);
