// loader script
