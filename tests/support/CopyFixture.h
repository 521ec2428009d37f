#pragma once
// What a copy test needs around it: scripted answers to the program's questions (every question
// must have been planned), default settings, and a local directory of its own.

#include "platform/prompt/UserPrompt.h"
#include "settings/AppSettings.h"

#include "TempTree.h"

#include <gtest/gtest.h>

class CopyFixture : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(prompt.unplanned(), 0); }

    ScriptedPrompt prompt;
    ScopedPrompt installed{prompt};
    AppSettings settings;
    TempTree local;
};
