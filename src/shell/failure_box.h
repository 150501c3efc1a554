#pragma once
// The one message box the programs show: caption "Sonfel", the text, and a Chinese button.
// Returns when the listener has closed it.

#include <QString>

void showFailureBox(const QString &text);
