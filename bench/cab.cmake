# Cabinet convolution: which FFT engine runs, and the cost per sample of the
# built-in cabinets at 44.1, 48 and 96 kHz. The link wraps FFTW's real-input
# transform so the program can count the calls that reach FFTW.
add_executable(bench_cab ${CMAKE_CURRENT_LIST_DIR}/CabBench.cpp)
target_link_libraries(bench_cab PRIVATE kd_audio)
target_link_options(bench_cab PRIVATE -Wl,--wrap=fftwf_execute_dft_r2c)
kd_enable_warnings(bench_cab)
