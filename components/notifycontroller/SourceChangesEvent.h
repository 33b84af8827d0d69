#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

// The body of a "SOURCE_CHANGES" message: the changes as texts, in order.
class SourceChangesEvent
{
public:
    explicit SourceChangesEvent(const QJsonObject &body);
    const std::vector<std::string> &getChanges() const { return m_changes; }

private:
    std::vector<std::string> m_changes;
};
