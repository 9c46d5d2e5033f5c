// args: --check -D unused
// not-rustc: `-D` takes only `warnings`
