#pragma once

#include "family/core/apps.h"

#include <QWidget>

namespace keywell {

// The head of one section of the family on the apps page: the section's emoji and heading, a
// small badge with the number of apps listed under it, and the subtitle below.
class OlvaSectionHeader final : public QWidget {
    Q_OBJECT
public:
    OlvaSectionHeader(const OlvaSection& section, int count, QWidget* parent = nullptr);
};

} // namespace keywell
