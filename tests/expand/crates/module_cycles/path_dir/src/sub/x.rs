fn in_sub() {}
