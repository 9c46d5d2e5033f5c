// args: --chek
// not-rustc: a near miss of an option gets a tip and the option's usage
