' kept: only scripts *.js are replaced
