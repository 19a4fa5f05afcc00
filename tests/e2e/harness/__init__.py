"""What every end-to-end suite and the benchmark share: the private X server,
the processes around the program, the gesture's shape, the waits, the one
percentile rule and the settings that CTest and the Makefile pass in the
environment. PYTHONPATH names the folder above this one."""
