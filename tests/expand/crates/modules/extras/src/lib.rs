//! Clean, so that its tests and examples build.
