【 数値関数の追加 】
gcd(a, b) / lcm(a, b)      最大公約数・最小公倍数
width_bucket(値, 下限, 上限, 区間数)
bit_count(ビット列)        1 のビットの数 (バージョン 14 以降)

