#pragma once
// The Alt keys a window's labels and buttons offer.

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

/// The Alt keys of widget's labels and buttons; a key used twice fails the test.
inline std::set<int> Mnemonics(const QWidget* widget)
{
    std::set<int> keys;
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QString& text : texts) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) {
            EXPECT_TRUE(keys.insert(key[0].toCombined()).second) << "used twice: " << text.toStdString();
        }
    }
    return keys;
}
