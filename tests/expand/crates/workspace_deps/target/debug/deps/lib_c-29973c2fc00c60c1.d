/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/lib_c-29973c2fc00c60c1.d: libs/c/src/lib.rs

/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/liblib_c-29973c2fc00c60c1.rlib: libs/c/src/lib.rs

/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/liblib_c-29973c2fc00c60c1.rmeta: libs/c/src/lib.rs

libs/c/src/lib.rs:
