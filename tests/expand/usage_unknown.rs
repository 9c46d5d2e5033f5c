// args: --check --bogus
// not-rustc: an unknown option is a usage error, whatever the files
