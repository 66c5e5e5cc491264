// main script of line 4
