#pragma once

#include "sapi/feature/Feature.h"

#include <QObject>

#include <string>
#include <vector>

// Keeps the last feature list of the account, so that the rest of the application can ask
// whether a feature is on.
class FeatureHelper : public QObject
{
    Q_OBJECT

public:
    explicit FeatureHelper(std::vector<Sapi::Feature> features = {}, QObject *parent = nullptr);

    // Exactly that name with exactly the status "active".
    bool hasFeatureActive(const std::string &name) const;
    void clearFeatures();

public slots:
    void featuresChanged(const std::vector<Sapi::Feature> &features);

private:
    std::vector<Sapi::Feature> m_features;
};
