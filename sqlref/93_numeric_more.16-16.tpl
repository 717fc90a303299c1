【 数値関数の追加 】
gcd(a, b) / lcm(a, b)      最大公約数・最小公倍数
width_bucket(値, 下限, 上限, 区間数)
bit_count(ビット列)        1 のビットの数
random_normal([平均 [, 標準偏差]])  正規分布の乱数 (バージョン 16 以降)

