/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/quillet-3624de04fd24684d.d: /work/wt/manifests/src/lib.rs /work/wt/manifests/src/bridge.rs /work/wt/manifests/src/../docs/crate.md /work/wt/manifests/src/../docs/derive.md

/work/wt/manifests/tests/expand/crates/workspace_deps/target/debug/deps/libquillet-3624de04fd24684d.so: /work/wt/manifests/src/lib.rs /work/wt/manifests/src/bridge.rs /work/wt/manifests/src/../docs/crate.md /work/wt/manifests/src/../docs/derive.md

/work/wt/manifests/src/lib.rs:
/work/wt/manifests/src/bridge.rs:
/work/wt/manifests/src/../docs/crate.md:
/work/wt/manifests/src/../docs/derive.md:
