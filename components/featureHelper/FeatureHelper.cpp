/*
 * Answers feature queries from a list held in memory, which featuresChanged replaces as a whole: a
 * feature absent from the new list is off, and with an empty list everything is off.
 */
#include "components/featureHelper/FeatureHelper.h"

#include <algorithm>

FeatureHelper::FeatureHelper(std::vector<Sapi::Feature> features, QObject *parent)
    : QObject(parent)
    , m_features(std::move(features))
{
}

bool FeatureHelper::hasFeatureActive(const std::string &name) const
{
    return std::any_of(m_features.begin(), m_features.end(), [&](const Sapi::Feature &feature) {
        return feature.name == name && feature.status == "active";
    });
}

void FeatureHelper::clearFeatures()
{
    m_features.clear();
}

void FeatureHelper::featuresChanged(const std::vector<Sapi::Feature> &features)
{
    m_features = features;
}
