mod dos;
