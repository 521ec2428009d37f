#pragma once
// What a copy test needs around it: scripted answers to the program's questions (every question
// must have been planned), default settings, and a local directory of its own.

#include "platform/prompt/UserPrompt.h"
#include "core/settings/AppSettings.h"

#include "PromptingObserver.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class CopyFixture : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(prompt.unplanned(), 0); }

    /// The first line of every text shown: the message without the path and reason below it.
    std::vector<std::string> headlines() const
    {
        std::vector<std::string> lines;
        for (const std::string& text : prompt.texts())
            lines.push_back(text.substr(0, text.find('\n')));
        return lines;
    }

    ScriptedPrompt prompt;
    ScopedPrompt installed{prompt};
    AppSettings settings;
    TempTree local;
    PromptingObserver asking;  ///< the observer of copies that have none of their own
};
