// helpers
