// args: --check FILE --color
// not-rustc: an option without its value
