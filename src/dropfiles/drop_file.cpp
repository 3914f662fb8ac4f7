// The readers and writers arrive with their change.
