【 COPY 追加オプション 】
  FREEZE [ 真偽値 ]       同じトランザクションで作った表への読み込みで行を凍結済みにする
  HEADER MATCH            見出し行の列名が表の列名と一致するか確かめる
  DEFAULT '文字列'        この文字列の値を列の既定値に置き換える
  ON_ERROR { stop | ignore }  型の変換に失敗した行で止まるか、飛ばして続けるか (バージョン 17 以降)
  LOG_VERBOSITY { default | verbose }  飛ばした行を報告するかどうか

