// Tests come with the feature.
