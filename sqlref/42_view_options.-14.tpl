【 ビューのオプション 】
  check_option = { local | cascaded }   CHECK OPTION と同じ指定
  security_barrier = 真偽値             条件の評価順を守り、行の漏れを防ぐ

