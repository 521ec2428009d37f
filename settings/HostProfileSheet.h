#pragma once
// The "Host Profile" sheet (pages "General" and "Initial Root Directory") over one profile.

#include <string>

class PasswordVault;
class QWidget;
struct PROFILE;

/// Runs the sheet. For a new profile the pages start from their own initial values (port 21
/// with "Use Default"), otherwise from profile. On OK with a profile name the pages' values
/// go into profile (reserved keeps what the pages do not set) and the result is true;
/// otherwise profile is unchanged. email is offered as the anonymous password. vault, where
/// a saved password is kept, fills the password box of a profile whose file holds none; the
/// page says so when there is no vault to take a password.
bool RunHostProfileSheet(PROFILE& profile, bool isNew, const std::string& email, QWidget* parent,
                         PasswordVault* vault = nullptr);
