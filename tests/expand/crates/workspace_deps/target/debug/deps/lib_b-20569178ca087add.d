/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/lib_b-20569178ca087add.d: libs/b/src/lib.rs

/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/liblib_b-20569178ca087add.rlib: libs/b/src/lib.rs

/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/liblib_b-20569178ca087add.rmeta: libs/b/src/lib.rs

libs/b/src/lib.rs:
