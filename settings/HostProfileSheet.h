#pragma once
// The "Host Profile" sheet (pages "General" and "Initial Root Directory") over one profile.

#include <string>

class QWidget;
struct PROFILE;

/// Runs the sheet. For a new profile the pages start from their own initial values (port 21
/// with "Use Default"), otherwise from profile. On OK with a profile name the pages' values
/// go into profile (reserved is left as it is) and the result is true; otherwise profile is
/// unchanged. email is offered as the anonymous password.
bool RunHostProfileSheet(PROFILE& profile, bool isNew, const std::string& email, QWidget* parent);
