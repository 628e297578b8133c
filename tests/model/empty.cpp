// Keeps the model library non-empty before any model exists.
