// loader of line 4
